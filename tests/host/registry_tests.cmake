# The registry layer and the IDE lookup. Natively they run over the in-process stand-in; the
# Windows builds write real keys (in the prefix's registry under Wine) and read them back.
if(WIN32)
  setup_add_test(registry_win32_test
    SOURCES win32/registry_test_win32.cpp library_install_test.cpp
    LIBS setup_host)
else()
  setup_add_test(registry_test
    SOURCES posix/registry_test_posix.cpp library_install_test.cpp
    LIBS setup_host)
endif()

# The lookup of real IDE versions under their own keys. Under Wine those keys are the ones the
# end-to-end suites register installed IDEs under, so the program takes a Wine session of its own.
if(WIN32)
  setup_add_test(ide_lookup_test
    SOURCES ide_lookup_test.cpp win32/ide_lookup_view_test_win32.cpp
    LIBS setup_host)
  setup_test_takes_wine_session(ide_lookup_test)
else()
  setup_add_test(ide_lookup_test
    SOURCES ide_lookup_test.cpp
    LIBS setup_host)
endif()
