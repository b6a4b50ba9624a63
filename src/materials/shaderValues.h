// shaderValues: the keyword table that turns shader-script words into the numbers the shader
// model stores (many of them OpenGL enumerants).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "GlobalUnits/Hashes.h"

// A digit-led word that is not an integer ("1x", "1.5").
class EConvertError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The keyword table (106 lowercase words), filled on first use and never changed afterwards.
const TIntegerHash& ShaderKeywords();

// A digit-led word converts as an integer (EConvertError when it is not one); any other word is
// looked up in the keyword table; -1 for a word the table does not hold. An empty word shows a
// message and gives -1.
std::int32_t LookupShaderValue(std::string_view word);
