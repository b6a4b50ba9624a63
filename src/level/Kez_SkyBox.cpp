// The sky box cube: six quads wound counter-clockwise as seen from inside.
#include "level/Kez_SkyBox.h"

#include <GL/gl.h>

#include "GlobalUnits/Kez_Global.h"

std::unique_ptr<TSkyBox> SkyBox;

namespace {

struct SkyCorner {
  float s, t;     // texture coordinate
  float x, y, z;  // multiples of the half size
};

struct SkyFace {
  TSkyBox::Face image;
  SkyCorner corners[4];
};

// In drawing order: back (z = -1), front (z = +1), down, up, left, right.
constexpr SkyFace kSkyFaces[6] = {
    {TSkyBox::kBack, {{1, 0, 1, -1, -1}, {1, 1, 1, 1, -1}, {0, 1, -1, 1, -1}, {0, 0, -1, -1, -1}}},
    {TSkyBox::kFront, {{1, 0, -1, -1, 1}, {1, 1, -1, 1, 1}, {0, 1, 1, 1, 1}, {0, 0, 1, -1, 1}}},
    {TSkyBox::kDown, {{1, 1, -1, -1, -1}, {1, 0, -1, -1, 1}, {0, 0, 1, -1, 1}, {0, 1, 1, -1, -1}}},
    {TSkyBox::kUp, {{0, 0, 1, 1, -1}, {1, 0, 1, 1, 1}, {1, 1, -1, 1, 1}, {0, 1, -1, 1, -1}}},
    {TSkyBox::kLeft, {{1, 1, -1, 1, -1}, {0, 1, -1, 1, 1}, {0, 0, -1, -1, 1}, {1, 0, -1, -1, -1}}},
    {TSkyBox::kRight, {{0, 0, 1, -1, -1}, {1, 0, 1, -1, 1}, {1, 1, 1, 1, 1}, {0, 1, 1, 1, -1}}},
};

}  // namespace

void TSkyBox::SetFaceTextures(const std::array<std::uint32_t, 6>& textures) {
  FaceTextures = textures;
  Enabled = true;
  // The old list holds the old images and size; the next Draw compiles a new one.
  if (DisplayList != -1) {
    glDeleteLists(static_cast<GLuint>(DisplayList), 1);
    DisplayList = -1;
  }
}

void TSkyBox::Clear() {
  FaceTextures = {};
  Enabled = false;
  if (DisplayList != -1 && GLReady) glDeleteLists(static_cast<GLuint>(DisplayList), 1);
  DisplayList = -1;
}

void TSkyBox::Draw(const TVector3& centre) {
  if (!Enabled) return;
  glEnable(GL_TEXTURE_2D);
  if (DisplayList == -1) BuildList();
  if (DisplayList == -1) return;
  glPushMatrix();
  glTranslatef(centre.x, centre.y, centre.z);
  glCallList(static_cast<GLuint>(DisplayList));
  glPopMatrix();
}

void TSkyBox::BuildList() {
  const GLuint list = glGenLists(1);
  if (list == 0) return;  // out of list names: no sky rather than a broken one
  const float w = WorldSize;
  glNewList(list, GL_COMPILE);
  glColor3f(1, 1, 1);
  for (const SkyFace& face : kSkyFaces) {
    glBindTexture(GL_TEXTURE_2D, FaceTextures[face.image]);
    // Clamped edges hide the seams between the faces; applied again whenever the list runs.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBegin(GL_QUADS);
    for (const SkyCorner& c : face.corners) {
      glTexCoord2f(c.s, c.t);
      glVertex3f(c.x * w, c.y * w, c.z * w);
    }
    glEnd();
  }
  glEndList();
  DisplayList = static_cast<std::int32_t>(list);
}
