# Where an install puts the programs and their documents (FHS, below
# CMAKE_INSTALL_PREFIX): programs in bin/, manual pages in share/man/man1/,
# the guide and the sample BBS in share/doc/lx-door/.
set(CMAKE_INSTALL_DOCDIR "share/doc/lx-door" CACHE PATH "Documentation directory")
include(GNUInstallDirs)
set(LX_GUIDE_PATH "${CMAKE_INSTALL_FULL_DOCDIR}/guide.md")

# The release and the installed guide's path, for --version and --help.
function(lx_program_info target)
  target_compile_definitions(${target} PRIVATE LX_VERSION="${PROJECT_VERSION}"
                                               LX_GUIDE_PATH="${LX_GUIDE_PATH}")
endfunction()
