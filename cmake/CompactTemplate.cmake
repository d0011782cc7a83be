# compact-template: stores a linked installer program compact (tools/compact-template/main.cpp).
# It runs on the build machine after the link.
include(BuildMachineProgram)
setup_build_machine_program(compact-template SETUP_COMPACT_TEMPLATE
  ${PROJECT_SOURCE_DIR}/tools/compact-template/main.cpp
  ${PROJECT_SOURCE_DIR}/format/pe_layout.cpp
  ${PROJECT_SOURCE_DIR}/format/pe_sections.cpp
  ${PROJECT_SOURCE_DIR}/tools/setup-pack/image/block_location.cpp
  ${PROJECT_SOURCE_DIR}/tools/setup-pack/image/image_composer.cpp
  ${PROJECT_SOURCE_DIR}/tools/setup-pack/image/pe_layout.cpp)

# Stores `target`'s image compact right after each link.
function(setup_store_compact target)
  add_custom_command(TARGET ${target} POST_BUILD
                     COMMAND ${SETUP_COMPACT_TEMPLATE} $<TARGET_FILE:${target}>
                     VERBATIM)
  add_dependencies(${target} compact-template)
endfunction()
