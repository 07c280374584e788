# Warnings are errors in every target the project owns.
add_library(kz_warnings INTERFACE)
target_compile_options(kz_warnings INTERFACE -Wall -Wextra -Werror)
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  # The factory is exported with C linkage yet returns a strong pointer, as
  # the host framework resolves it by its plain name.
  target_compile_options(kz_warnings INTERFACE -Wno-return-type-c-linkage)
endif()
