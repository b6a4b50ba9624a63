// The entity class names the program acts on, as written in a level's entity text (lower case;
// the entity reader lower-cases every class name before comparing).
#pragma once

#include <string_view>

namespace entityclass {

// Spawn points of the player.
inline constexpr std::string_view kPlayerDeathmatch = "info_player_deathmatch";
inline constexpr std::string_view kPlayerStart = "info_player_start";

// Bodies: three with a mesh file of their own, a body from the entity's brush model, and the car.
inline constexpr std::string_view kFootball = "newton_football";
inline constexpr std::string_view kBowlingBall = "newton_bowlingball";
inline constexpr std::string_view kPin = "newton_pin";
inline constexpr std::string_view kBrushObject = "newton_object";
inline constexpr std::string_view kVehicle = "newton_vehicle";

// Volumes of the rules, each a brush model's box.
inline constexpr std::string_view kWater = "func_water";
inline constexpr std::string_view kGoal = "func_goal";
inline constexpr std::string_view kBowlingNoGo = "bowling_nogo";
inline constexpr std::string_view kOutOfBounds = "football_outofbounds";
inline constexpr std::string_view kOutOfBoundsCorner = "football_outofbounds_corner";

// Map-source entities the level compiler merges into the world.
inline constexpr std::string_view kWorldSpawn = "worldspawn";
inline constexpr std::string_view kGroup = "func_group";

}  // namespace entityclass
