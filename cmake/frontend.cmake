# Builds the front end with Vite and compresses its output into a C++ asset table.
# Sets TAVIX_EMBEDDED_ASSETS_CPP to the generated source.
find_program(NPM_EXECUTABLE npm REQUIRED)
pkg_check_modules(BROTLI_ENC REQUIRED IMPORTED_TARGET GLOBAL libbrotlienc)

set(FRONTEND_DIR ${PROJECT_SOURCE_DIR}/frontend)
set(FRONTEND_DIST ${CMAKE_BINARY_DIR}/frontend-dist)
set(FRONTEND_INSTALL_STAMP ${CMAKE_BINARY_DIR}/frontend-npm-ci.stamp)
file(GLOB_RECURSE FRONTEND_SOURCES CONFIGURE_DEPENDS
  ${FRONTEND_DIR}/src/* ${FRONTEND_DIR}/public/*)

add_custom_command(OUTPUT ${FRONTEND_INSTALL_STAMP}
  COMMAND ${NPM_EXECUTABLE} ci --no-audit --no-fund --loglevel=error
  COMMAND ${CMAKE_COMMAND} -E touch ${FRONTEND_INSTALL_STAMP}
  DEPENDS ${FRONTEND_DIR}/package.json ${FRONTEND_DIR}/package-lock.json
  WORKING_DIRECTORY ${FRONTEND_DIR}
  COMMENT "Installing the front end's packages")

add_custom_command(OUTPUT ${FRONTEND_DIST}/index.html
  COMMAND ${NPM_EXECUTABLE} run --silent build -- --outDir ${FRONTEND_DIST} --emptyOutDir
          --logLevel warn
  DEPENDS ${FRONTEND_INSTALL_STAMP} ${FRONTEND_SOURCES} ${FRONTEND_DIR}/index.html
          ${FRONTEND_DIR}/vite.config.ts ${FRONTEND_DIR}/tsconfig.json
  WORKING_DIRECTORY ${FRONTEND_DIR}
  COMMENT "Building the front end")

add_executable(embed_assets ${PROJECT_SOURCE_DIR}/tools/embed_assets/embed_assets.cpp)
target_link_libraries(embed_assets PRIVATE PkgConfig::BROTLI_ENC)

set(TAVIX_EMBEDDED_ASSETS_CPP ${CMAKE_BINARY_DIR}/generated/embedded_assets.cpp)
add_custom_command(OUTPUT ${TAVIX_EMBEDDED_ASSETS_CPP}
  COMMAND embed_assets ${FRONTEND_DIST} ${TAVIX_EMBEDDED_ASSETS_CPP}
  DEPENDS embed_assets ${FRONTEND_DIST}/index.html
  COMMENT "Embedding the front end")
