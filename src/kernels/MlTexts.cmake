# The ML kernels' OpenCL C texts: a host generator checks each file of src/kernels/ml/ against the length
# MlTexts.def records for it and writes the source that carries them. Included from src/CMakeLists.txt.
add_executable(vanto_ml_text_generator ${CMAKE_CURRENT_SOURCE_DIR}/kernels/generator/GenerateMlTexts.cpp)
target_include_directories(vanto_ml_text_generator PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})

file(GLOB VANTO_ML_TEXT_FILES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/kernels/ml/*.cl)
set(VANTO_ML_TEXT_SOURCE ${CMAKE_CURRENT_BINARY_DIR}/generated/MlTexts.cpp)
add_custom_command(
  OUTPUT ${VANTO_ML_TEXT_SOURCE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/generated
  COMMAND $<TARGET_FILE:vanto_ml_text_generator> ${CMAKE_CURRENT_SOURCE_DIR}/kernels/ml ${VANTO_ML_TEXT_SOURCE}
  DEPENDS vanto_ml_text_generator ${VANTO_ML_TEXT_FILES} ${CMAKE_CURRENT_SOURCE_DIR}/kernels/MlTexts.def
  COMMENT "Checking and embedding the ML kernel texts")
target_sources(vanto_driver PRIVATE ${VANTO_ML_TEXT_SOURCE})
