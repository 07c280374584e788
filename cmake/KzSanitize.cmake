# -DKZ_SANITIZE=address,undefined (or thread) instruments everything built here.
if(KZ_SANITIZE)
  set(_kz_san "-fsanitize=${KZ_SANITIZE}")
  add_compile_options(${_kz_san} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(${_kz_san})
endif()

# Fuzzing builds instrument everything for coverage, under ASan and UBSan.
if(KZ_BUILD_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=all)
  add_link_options(-fsanitize=address,undefined)
endif()
