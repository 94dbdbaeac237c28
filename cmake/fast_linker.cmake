# Links with lld when the compiler driver can use it (scripts/install-deps.sh
# installs it): the test programs are many and large, and lld links them in a
# fraction of the time GNU ld takes. The code itself is the same.
# VELLUM_FAST_LINKER=OFF keeps the system linker.
option(VELLUM_FAST_LINKER "Link with lld when it is installed" ON)
if(VELLUM_FAST_LINKER)
  include(CheckLinkerFlag)
  check_linker_flag(CXX -fuse-ld=lld VELLUM_HAVE_LLD)
  if(VELLUM_HAVE_LLD)
    add_link_options(-fuse-ld=lld)
  endif()
endif()
