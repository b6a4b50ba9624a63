// The pictures of the default content, each drawn from code.
#pragma once

#include "ImageFile.h"

namespace keztex {

Image Concrete();         // floor: concrete slabs, 256 x 256, one slab per image
Image Blocks();           // walls: large stone blocks
Image GrassPitch();       // football pitch: mown stripes and the white lines, 512 x 256
Image PoolTiles();        // pool floor
Image Metal();            // posts and rails: brushed steel
Image Hazard();           // ramp surfaces: yellow and black stripes
Image Net();              // goal nets: a white mesh on dark
Image Plank();            // planks: wood grain
Image LaneWood();         // bowling lane: narrow maple boards along s
Image FoulLine();         // bowling foul line: a plain red strip with a little grain
Image Water();            // pool water, with alpha
Image Crate();            // crates: a framed wooden box (flat areas, so run-length coding pays)
Image Stripes();          // a band to multiply over metal
Image FootballSkin();     // football: pentagon and hexagon panels on a sphere map
Image BowlingBall();      // bowling ball: dark marbled shell with three finger holes
Image PinSkin();          // pin: white with two red neck stripes
Image Sky(int face);      // sky box face 0..5: right, left, front, back, up, down
Image LogoStrip();        // the product's name on black, for an additive overlay
Image AppIcon(int size);  // the program's icon, RGBA, size x size: a ball on a pitch in a rounded tile

}  // namespace keztex
