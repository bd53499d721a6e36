# What `cmake --install` puts where: the program, its manual pages and
# shell completions, the README and the licence. On Windows everything sits
# side by side, as in the zip.
include(GNUInstallDirs)

option(QUARN_INSTALL_DEVSERVER "Install quarn-devserver, the stand-in API server, too" OFF)

if(WIN32)
  set(quarn_bin_dir .)
  set(quarn_doc_dir .)
else()
  set(quarn_bin_dir ${CMAKE_INSTALL_BINDIR})
  set(quarn_doc_dir ${CMAKE_INSTALL_DATADIR}/doc/quarn)
endif()

install(TARGETS quarn RUNTIME DESTINATION ${quarn_bin_dir})
if(QUARN_INSTALL_DEVSERVER)
  if(NOT TARGET quarn-devserver)
    message(FATAL_ERROR "QUARN_INSTALL_DEVSERVER: quarn-devserver is not built on this system")
  endif()
  install(TARGETS quarn-devserver RUNTIME DESTINATION ${quarn_bin_dir})
endif()
install(FILES README.md LICENSE DESTINATION ${quarn_doc_dir})

if(TARGET quarn_docs)
  get_target_property(quarn_generated quarn_docs QUARN_OUTPUT_DIR)
  if(WIN32)
    install(FILES ${quarn_generated}/completion/quarn.ps1 DESTINATION .)
  else()
    install(DIRECTORY ${quarn_generated}/man1/ DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
            FILES_MATCHING PATTERN "*.1")
    install(FILES ${quarn_generated}/completion/quarn.bash
            DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME quarn)
    install(FILES ${quarn_generated}/completion/_quarn
            DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/site-functions)
    install(FILES ${quarn_generated}/completion/quarn.fish
            DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)
  endif()
endif()

include(${CMAKE_CURRENT_LIST_DIR}/QuarnPackage.cmake)
