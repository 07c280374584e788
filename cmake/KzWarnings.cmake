# Every target the project owns warns; the warnings are errors unless the
# build turns that off (-DKZ_WARNINGS_AS_ERRORS=OFF, for a compiler whose
# warnings the code has not met yet). Continuous integration keeps them on.
option(KZ_WARNINGS_AS_ERRORS "Treat compiler warnings as errors" ON)
add_library(kz_warnings INTERFACE)
target_compile_options(kz_warnings INTERFACE -Wall -Wextra $<$<BOOL:${KZ_WARNINGS_AS_ERRORS}>:-Werror>)
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  # The factory is exported with C linkage yet returns a strong pointer, as
  # the host framework resolves it by its plain name.
  target_compile_options(kz_warnings INTERFACE -Wno-return-type-c-linkage)
endif()
