// EGL surfaceless context with a pbuffer surface, or an FBO when no pbuffer config exists.
#define GL_GLEXT_PROTOTYPES 1
#include "platform/OffscreenGL.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>
#include <png.h>

#include <cstdio>
#include <cstring>

#include "platform/GLSwap.h"

namespace platform {
namespace {

// eglGetPlatformDisplayEXT is looked up at run time; without it there is no surfaceless display
// and Create fails.
EGLDisplay SurfacelessDisplay() {
  auto getPlatformDisplay =
      reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
  if (!getPlatformDisplay) return EGL_NO_DISPLAY;
  return getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
}

}  // namespace

std::unique_ptr<OffscreenGLContext> OffscreenGLContext::Create(int width, int height, std::string* error) {
  // Each failure returns null; the half-built object is then destroyed, and its destructor
  // releases whatever display, context and surface were stored so far.
  auto fail = [error](const char* what) -> std::unique_ptr<OffscreenGLContext> {
    if (error) *error = std::string("Off-screen OpenGL: ") + what;
    return nullptr;
  };
  if (width <= 0 || height <= 0) return fail("the size must be positive");
  // new rather than make_unique, since the constructor is private.
  std::unique_ptr<OffscreenGLContext> gl(new OffscreenGLContext());
  gl->width_ = width;
  gl->height_ = height;

  EGLDisplay display = SurfacelessDisplay();
  if (display == EGL_NO_DISPLAY) return fail("no EGL surfaceless display");
  EGLint major = 0, minor = 0;
  if (!eglInitialize(display, &major, &minor)) return fail("eglInitialize failed");
  // Stored right after eglInitialize so a later failure still reaches the destructor's cleanup.
  gl->display_ = display;
  if (!eglBindAPI(EGL_OPENGL_API)) return fail("desktop OpenGL is not available through EGL");

  const EGLint pbufferConfig[] = {EGL_SURFACE_TYPE,
                                  EGL_PBUFFER_BIT,
                                  EGL_RENDERABLE_TYPE,
                                  EGL_OPENGL_BIT,
                                  EGL_RED_SIZE,
                                  8,
                                  EGL_GREEN_SIZE,
                                  8,
                                  EGL_BLUE_SIZE,
                                  8,
                                  EGL_ALPHA_SIZE,
                                  8,
                                  EGL_DEPTH_SIZE,
                                  24,
                                  EGL_NONE};
  const EGLint anyConfig[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
  EGLConfig config = nullptr;
  EGLint count = 0;
  // A pbuffer with 8-bit RGBA and 24-bit depth is preferred; otherwise any desktop-GL config will
  // do and frames go into a framebuffer object instead.
  bool usePbuffer = eglChooseConfig(display, pbufferConfig, &config, 1, &count) && count > 0;
  if (!usePbuffer && !(eglChooseConfig(display, anyConfig, &config, 1, &count) && count > 0))
    return fail("no EGL config for desktop OpenGL");

  // Asks for the compatibility profile, which keeps fixed-function GL calls usable.
  const EGLint contextAttribs[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                   EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT, EGL_NONE};
  EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttribs);
  if (context == EGL_NO_CONTEXT) return fail("eglCreateContext failed");
  gl->context_ = context;

  EGLSurface surface = EGL_NO_SURFACE;
  if (usePbuffer) {
    const EGLint surfaceAttribs[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
    // If pbuffer creation fails, surface stays EGL_NO_SURFACE and the framebuffer-object path
    // below takes over.
    surface = eglCreatePbufferSurface(display, config, surfaceAttribs);
  }
  gl->surface_ = surface;
  // Without a pbuffer, draw and read surfaces are both EGL_NO_SURFACE.
  if (!eglMakeCurrent(display, surface, surface, context)) return fail("eglMakeCurrent failed");

  if (surface == EGL_NO_SURFACE) {
    // The framebuffer gets an RGBA8 colour buffer and a combined 24-bit depth, 8-bit stencil
    // buffer of the same size, and stays bound so drawing lands in it.
    glGenFramebuffers(1, &gl->framebuffer_);
    glBindFramebuffer(GL_FRAMEBUFFER, gl->framebuffer_);
    glGenRenderbuffers(1, &gl->colour_);
    glBindRenderbuffer(GL_RENDERBUFFER, gl->colour_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, gl->colour_);
    glGenRenderbuffers(1, &gl->depth_);
    glBindRenderbuffer(GL_RENDERBUFFER, gl->depth_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, gl->depth_);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
      return fail("the off-screen framebuffer is incomplete");
  }
  glViewport(0, 0, width, height);
  // Installed last, so only a fully built context ever becomes the swap target.
  gl->InstallSwapHook();
  return gl;
}

OffscreenGLContext::~OffscreenGLContext() {
  ClearSwapBuffersHook(this);
  if (!display_) return;
  EGLDisplay display = static_cast<EGLDisplay>(display_);
  // GL object names belong to a context, so it is made current before deleting them; framebuffer_
  // is nonzero only on the framebuffer-object path.
  if (context_ && framebuffer_) {
    MakeCurrent();
    glDeleteFramebuffers(1, &framebuffer_);
    glDeleteRenderbuffers(1, &colour_);
    glDeleteRenderbuffers(1, &depth_);
  }
  // Unbinding first lets the surface and context be destroyed while nothing holds them current.
  eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  if (surface_) eglDestroySurface(display, static_cast<EGLSurface>(surface_));
  if (context_) eglDestroyContext(display, static_cast<EGLContext>(context_));
  // The display stays initialised: EGL displays are shared per process and other contexts may use it.
}

void OffscreenGLContext::MakeCurrent() {
  eglMakeCurrent(static_cast<EGLDisplay>(display_), static_cast<EGLSurface>(surface_),
                 static_cast<EGLSurface>(surface_), static_cast<EGLContext>(context_));
  // Rebinding the framebuffer object keeps drawing in it even if framebuffer 0 was bound
  // meanwhile.
  if (framebuffer_) glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  InstallSwapHook();
}

void OffscreenGLContext::InstallSwapHook() {
  // The lambda holds this, so the destructor clears the hook before anything else.
  SetSwapBuffersHook([this] { SwapBuffers(); }, this);
}

void OffscreenGLContext::SwapBuffers() {
  // eglSwapBuffers does nothing on a pixel-buffer surface, and nothing else would make the software
  // renderer draw: its queued frames would pile up in memory for the whole run. Finishing here also
  // makes a frame's cost the cost of drawing it, as on a real display.
  glFinish();
}

std::vector<std::uint8_t> OffscreenGLContext::ReadPixels() const {
  // Reads from whichever context is current; pack alignment 1 keeps each row exactly width * 4
  // bytes.
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width_) * height_ * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  // The back buffer of the pbuffer, or the framebuffer object's colour attachment.
  glReadBuffer(surface_ ? GL_BACK : GL_COLOR_ATTACHMENT0);
  glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  // GL gives the bottom row first.
  const std::size_t row = static_cast<std::size_t>(width_) * 4;
  std::vector<std::uint8_t> flipped(pixels.size());
  // Output row y takes GL row height - 1 - y: with height 3, row 0 takes row 2.
  for (int y = 0; y < height_; ++y)
    std::memcpy(&flipped[static_cast<std::size_t>(y) * row],
                &pixels[static_cast<std::size_t>(height_ - 1 - y) * row], row);
  return flipped;
}

bool WritePng(const std::string& path, int width, int height, const std::vector<std::uint8_t>& rgba) {
  // The buffer must hold width * height * 4 bytes, e.g. 16 for 2 x 2; extra bytes are ignored.
  if (width <= 0 || height <= 0 || rgba.size() < static_cast<std::size_t>(width) * height * 4) return false;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGBA;
  // libpng's simplified API; a row stride of 0 means rows packed at width * 4 bytes, top row
  // first.
  return png_image_write_to_file(&image, path.c_str(), 0, rgba.data(), 0, nullptr) != 0;
}

}  // namespace platform
