# `cpack -G DEB` in the build folder makes a Debian package of what `cmake --install` installs,
# under /usr, with its dependencies read from the shared libraries the programs link.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillfire2-skineditor)
set(CPACK_PACKAGE_VENDOR "The Quillfire2 Skin Editor developers")
set(CPACK_PACKAGE_CONTACT "The Quillfire2 Skin Editor developers <skineditor@quillfire2.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "editor for Quillfire2 skin packages (.skn)")
# Debian wraps nothing itself: the lines are broken here.
set(CPACK_PACKAGE_DESCRIPTION "skineditor creates and edits the skin packages of the Quillfire2 \
media\nplayer: it inserts, extracts and deletes entries, sets the package ID, and\nshows text \
entries and B15 and TGF pictures. skntool does the same from a\nterminal, for build scripts.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(SKN_BUILD_GUI)
    # Qt finds its windowing system through a plugin that no linked library names.
    set(CPACK_DEBIAN_PACKAGE_DEPENDS qt6-qpa-plugins)
    # Qt's own texts (standard buttons, file dialogs) in the translated languages.
    set(CPACK_DEBIAN_PACKAGE_RECOMMENDS qt6-translations-l10n)
endif()
set(CPACK_DEBIAN_PACKAGE_SUGGESTS bash-completion)
include(CPack)
