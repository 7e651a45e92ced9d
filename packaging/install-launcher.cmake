# Runs at install time. The desktop entry and the launcher name absolute
# paths under the prefix, and that prefix is only final now: it can be
# changed by `cmake --install --prefix` long after configuring.
#
# Set by cmake/Packaging.cmake before this runs:
#   QUILLON_PACKAGING_DIR  this folder, with the templates
#   QUILLON_GENERATED_DIR  where to write the filled-in files
#   QUILLON_BINDIR, QUILLON_LIBEXECDIR, QUILLON_DATADIR
#                          install directories, relative to the prefix or absolute

# With DESTDIR (as CPack's DEB generator stages) CMAKE_INSTALL_PREFIX is
# still the final prefix; file(INSTALL) below adds DESTDIR itself.
set(prefix "${CMAKE_INSTALL_PREFIX}")

function(quillon_full_path out dir)
  if(IS_ABSOLUTE "${dir}")
    set(${out} "${dir}" PARENT_SCOPE)
  else()
    set(${out} "${prefix}/${dir}" PARENT_SCOPE)
  endif()
endfunction()

quillon_full_path(bindir "${QUILLON_BINDIR}")
quillon_full_path(libexecdir "${QUILLON_LIBEXECDIR}")
quillon_full_path(datadir "${QUILLON_DATADIR}")

set(program "${bindir}/quillon")
set(icon "${datadir}/quillon/Quillon.ico")
set(launcher_dir "${libexecdir}/quillon")
set(launcher "${launcher_dir}/quillon-launcher")

# Neither a shell word nor an Exec line can carry a line break.
foreach(path IN ITEMS "${program}" "${icon}" "${launcher}")
  if(path MATCHES "[\n\r]")
    message(FATAL_ERROR "Cannot install Quillon's launcher under a path with a line break: ${path}")
  endif()
endforeach()

# A shell word: single quotes, each ' inside written as '\''.
function(quillon_sh_quote out text)
  string(REPLACE "'" "'\\''" text "${text}")
  set(${out} "'${text}'" PARENT_SCOPE)
endfunction()

quillon_sh_quote(QUILLON_PROGRAM_SH "${program}")
quillon_sh_quote(QUILLON_ICON_SH "${icon}")

# An Exec value: a path with any reserved character goes in double quotes
# with " ` $ \ escaped; % is doubled; and then the key file's own escaping
# doubles every backslash once more.
set(exec "${launcher}")
if(NOT exec MATCHES "^[A-Za-z0-9/._+,:@=-]+$")
  string(REPLACE "\\" "\\\\" exec "${exec}")
  string(REPLACE "\"" "\\\"" exec "${exec}")
  string(REPLACE "`" "\\`" exec "${exec}")
  string(REPLACE "$" "\\$" exec "${exec}")
  set(exec "\"${exec}\"")
endif()
string(REPLACE "%" "%%" exec "${exec}")
string(REPLACE "\\" "\\\\" exec "${exec}")
set(QUILLON_LAUNCHER_EXEC "${exec}")

configure_file("${QUILLON_PACKAGING_DIR}/quillon-launcher.in"
  "${QUILLON_GENERATED_DIR}/quillon-launcher" @ONLY)
configure_file("${QUILLON_PACKAGING_DIR}/quillon.desktop.in"
  "${QUILLON_GENERATED_DIR}/quillon.desktop" @ONLY)

# file(INSTALL) adds DESTDIR and records the files in install_manifest.txt,
# as the generated install rules do.
file(INSTALL DESTINATION "${launcher_dir}" TYPE PROGRAM
  FILES "${QUILLON_GENERATED_DIR}/quillon-launcher")
file(INSTALL DESTINATION "${datadir}/applications" TYPE FILE
  FILES "${QUILLON_GENERATED_DIR}/quillon.desktop")
