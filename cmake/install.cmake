# What `cmake --install` puts where a Linux system keeps programs (scripts/release/deb.sh builds
# the Debian package from it): the three programs, and for the desktop program its menu entry
# and icons. Man pages and shell completions belong here too, once there are any.
include(GNUInstallDirs)
install(TARGETS ferrobox-cli tlbpeek RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET ferrobox)
  install(TARGETS ferrobox RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES release/linux/ferrobox.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  foreach(size 16 32 48)
    install(FILES ui/qt/icons/icon-128-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME ferrobox.png)
  endforeach()
endif()
