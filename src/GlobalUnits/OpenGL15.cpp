// GL/GLU entry-point check over the system libraries (the engine links them directly), and the
// floating-point mode.
#include "GlobalUnits/OpenGL15.h"

#include <dlfcn.h>

#include <cfenv>

namespace {

// The vendor-neutral GL library the engine links first; the classic libGL (which a minimal system
// may not have) only when that is missing.
constexpr const char* kGLLibraries[] = {"libOpenGL.so.0", "libGL.so.1"};
constexpr const char* kGLULibrary = "libGLU.so.1";

constexpr const char* kEntryPoints[] = {
    "glBegin",
    "glBindTexture",
    "glBlendFunc",
    "glCallList",
    "glCallLists",
    "glClear",
    "glClearColor",
    "glClearDepth",
    "glColor3f",
    "glColor4f",
    "glCompressedTexImage2D",
    "glCullFace",
    "glDeleteLists",
    "glDepthFunc",
    "glDisable",
    "glDrawArrays",
    "glEnable",
    "glEnableClientState",
    "glEnd",
    "glEndList",
    "glFrontFace",
    "glGenLists",
    "glGenTextures",
    "glGetTexImage",
    "glHint",
    "glListBase",
    "glLoadIdentity",
    "glMatrixMode",
    "glMultMatrixf",
    "glNewList",
    "glNormal3f",
    "glOrtho",
    "glPixelStorei",
    "glPopAttrib",
    "glPopMatrix",
    "glPushAttrib",
    "glPushMatrix",
    "glRasterPos2i",
    "glRotatef",
    "glScalef",
    "glShadeModel",
    "glTexCoord2f",
    "glTexCoordPointer",
    "glTexImage2D",
    "glTexParameteri",
    "glTranslatef",
    "glVertex3f",
    "glVertex3fv",
    "glVertexPointer",
    "glViewport",
    "glBitmap",  // the overlay font's glyphs
    "gluBuild2DMipmaps",
    "gluPerspective",
};

// The libraries stay open for the whole run: the engine is linked against them anyway.
void* Library(const char* name) {
  if (void* loaded = dlopen(name, RTLD_LAZY | RTLD_NOLOAD)) return loaded;
  return dlopen(name, RTLD_LAZY);
}

void* GLLibrary() {
  for (const char* name : kGLLibraries)
    if (void* library = Library(name)) return library;
  return nullptr;
}

}  // namespace

void MaskFloatingPointExceptions() {
  fedisableexcept(FE_ALL_EXCEPT);
  fesetround(FE_TONEAREST);
}

std::span<const char* const> RequiredGLEntryPoints() { return kEntryPoints; }

void* GLProcAddress(const char* name) {
  if (!name) return nullptr;
  const bool glu = name[0] == 'g' && name[1] == 'l' && name[2] == 'u';
  void* library = glu ? Library(kGLULibrary) : GLLibrary();
  return library ? dlsym(library, name) : nullptr;
}

std::vector<std::string> MissingGLEntryPoints() {
  std::vector<std::string> missing;
  for (const char* name : kEntryPoints)
    if (!GLProcAddress(name)) missing.emplace_back(name);
  return missing;
}

bool LoadGLLibraries(std::string* error) {
  if (!GLLibrary()) {
    if (error)
      *error = std::string("Cannot load the OpenGL library ") + kGLLibraries[0] + " or " + kGLLibraries[1];
    return false;
  }
  if (!Library(kGLULibrary)) {
    if (error) *error = std::string("Cannot load the OpenGL library ") + kGLULibrary;
    return false;
  }
  const std::vector<std::string> missing = MissingGLEntryPoints();
  if (missing.empty()) return true;
  if (error) {
    *error = "OpenGL entry point not found: ";
    for (std::size_t i = 0; i < missing.size(); ++i) *error += (i ? ", " : "") + missing[i];
  }
  return false;
}
