# Run by CPack on the staged files of the .deb, before it packs them: Debian
# compresses manual pages, and its zsh reads the completions of packages
# from vendor-completions rather than site-functions.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
set(usr ${CPACK_TEMPORARY_INSTALL_DIRECTORY}/usr)

file(GLOB pages ${usr}/share/man/man1/*.1)
foreach(page IN LISTS pages)
  execute_process(COMMAND gzip -9n ${page} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip ${page} failed: ${status}")
  endif()
endforeach()

set(zsh ${usr}/share/zsh)
if(EXISTS ${zsh}/site-functions/_quarn)
  file(MAKE_DIRECTORY ${zsh}/vendor-completions)
  file(RENAME ${zsh}/site-functions/_quarn ${zsh}/vendor-completions/_quarn)
  file(REMOVE_RECURSE ${zsh}/site-functions)
endif()
