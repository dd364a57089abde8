# Warnings on everywhere in our own code; sanitizers apply to the whole build.
function(qv_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter
    -Werror=deprecated-declarations)
  if(QV_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
    # GCC 12, optimising with the sanitizers, warns of maybe-uninitialized
    # values inside the standard library's own headers (<regex>): that
    # warning stays a warning there, every other one still stops the build.
    if(QV_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${target} PRIVATE -Wno-error=maybe-uninitialized)
    endif()
  endif()
endfunction()

if(QV_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all
                      -fno-omit-frame-pointer -g)
  add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
endif()
