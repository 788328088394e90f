# The placeholder generator is built for the host and run by the build; the source it writes joins
# the driver. Included from src/CMakeLists.txt.
add_executable(vanto_placeholder_generator ${CMAKE_CURRENT_SOURCE_DIR}/kernels/generator/GeneratePlaceholders.cpp)
target_include_directories(vanto_placeholder_generator PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})

set(VANTO_PLACEHOLDER_SOURCE ${CMAKE_CURRENT_BINARY_DIR}/generated/PlaceholderData.cpp)
add_custom_command(
  OUTPUT ${VANTO_PLACEHOLDER_SOURCE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/generated
  COMMAND $<TARGET_FILE:vanto_placeholder_generator> ${VANTO_PLACEHOLDER_SOURCE}
  DEPENDS vanto_placeholder_generator
  COMMENT "Generating placeholder data")
target_sources(vanto_driver PRIVATE ${VANTO_PLACEHOLDER_SOURCE})
