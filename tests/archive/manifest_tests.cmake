# The manifest reader, through the archive reader over archives made by the project's writer, and
# the reading of its S value as a list of IDE targets.
setup_add_test(manifest_test
  SOURCES manifest_test.cpp ide_targets_test.cpp
  LIBS setup_archive)
