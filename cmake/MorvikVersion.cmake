# The program's version is the project's (project() in the top-level CMakeLists.txt);
# with the reverse-domain id below, it is written into the code through a generated
# header (target morvik_version) and into the resources (resources/CMakeLists.txt).
set(MORVIK_APP_ID org.morvik.Morvik)

configure_file(${CMAKE_CURRENT_LIST_DIR}/morvikversion.h.in ${PROJECT_BINARY_DIR}/generated/morvikversion.h @ONLY)
add_library(morvik_version INTERFACE)
add_library(Morvik::version ALIAS morvik_version)
target_include_directories(morvik_version INTERFACE ${PROJECT_BINARY_DIR}/generated)
