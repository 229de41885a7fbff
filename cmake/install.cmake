# What `cmake --install` puts where a Linux system keeps programs (scripts/release/deb.sh builds
# the Debian package from it): the three programs, and for the desktop program its menu entry
# and icons; the man pages and shell completions that man/ builds.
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
if(DEFINED FERROBOX_MAN_DIR)
  install(FILES ${FERROBOX_MAN_DIR}/ferrobox-cli.1 ${FERROBOX_MAN_DIR}/tlbpeek.1
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  if(TARGET ferrobox)
    install(FILES ${FERROBOX_MAN_DIR}/ferrobox.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
  install(FILES ${FERROBOX_COMPLETION_DIR}/ferrobox-cli.bash
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME ferrobox-cli)
  install(FILES ${FERROBOX_COMPLETION_DIR}/_ferrobox-cli
          DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
endif()
