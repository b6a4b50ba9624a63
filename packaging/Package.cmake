# The Debian package: `cpack -G DEB` in the build folder writes kezplayground_<version>_<arch>.deb
# with everything `cmake --install` puts under /usr.
set(CPACK_PACKAGE_NAME kezplayground)
set(CPACK_PACKAGE_VENDOR "Kez playground developers")
set(CPACK_PACKAGE_CONTACT "Kez playground developers <kezplayground@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "3D physics playground in Quake 3 levels")
set(CPACK_PACKAGE_DESCRIPTION
    "Opens Quake 3 levels (IBSP version 46), draws them with OpenGL and fills them with rigid\n"
    "bodies (Bullet) to walk among, kick, drive and bowl. Comes with its own level, the\n"
    "Playground, and command-line tools to inspect, render and play levels headless.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
# The libraries the programs link (Qt 6, Bullet, PhysicsFS, libjpeg, libpng, GL, EGL, GLU) come from
# dpkg-shlibdeps reading the binaries; Mesa's drivers are loaded at run time, so no binary names them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libgl1-mesa-dri, libglx-mesa0, libegl-mesa0")

include(CPack)
