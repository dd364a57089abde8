# Build settings: the update server, keys and salts, and a few product defaults.
# Keys and salts are compiled in and never printed or logged.
set(QV_SERVER_BASE "http://127.0.0.1:12180" CACHE STRING
    "Update server base address: scheme and host, no trailing slash")
set(QV_REGISTRATION_KEY "Kq7Rv2Xm9Tb" CACHE STRING "Agent registration key (11 printable characters)")
set(QV_GAME_LAUNCH_KEY "Hs4Lp8Wd2Nz6" CACHE STRING "Game launch key (12 printable characters)")
set(QV_TOKEN_SALT "vT3qN8xL5rK2pW9" CACHE STRING "Time-limited token salt (15 printable characters)")
set(QV_MARKER_SALT "mR6bQ1zY4sH" CACHE STRING "Completion marker salt (11 printable characters)")
set(QV_SCRAMBLE_KEY "0x5A" CACHE STRING "One-byte datagram scramble key")
set(QV_DHT_BOOTSTRAP_NODES "dht.libtorrent.org:25401,router.bittorrent.com:6881" CACHE STRING
    "Comma-separated DHT bootstrap nodes (host:port)")
set(QV_CRASH_CONTACT_EMAIL "support@quarvel.example" CACHE STRING "Default contact e-mail of crash reports")
set(QV_HOME_LINK "http://www.quarvel.example/" CACHE STRING "Default home link of the launcher's settings file")

function(qv_check_length name expected)
  string(LENGTH "${${name}}" len)
  if(NOT len EQUAL ${expected})
    message(FATAL_ERROR "${name} must be ${expected} characters long")
  endif()
endfunction()
# Keys and salts are printable ASCII; the message names the setting, never its value.
function(qv_check_printable name)
  if(NOT "${${name}}" MATCHES "^[ -~]*$")
    message(FATAL_ERROR "${name} must hold printable ASCII characters only")
  endif()
endfunction()
foreach(key QV_REGISTRATION_KEY QV_GAME_LAUNCH_KEY QV_TOKEN_SALT QV_MARKER_SALT)
  qv_check_printable(${key})
endforeach()
qv_check_length(QV_REGISTRATION_KEY 11)
qv_check_length(QV_GAME_LAUNCH_KEY 12)
qv_check_length(QV_TOKEN_SALT 15)
qv_check_length(QV_MARKER_SALT 11)
if(QV_SERVER_BASE MATCHES "/$")
  message(FATAL_ERROR "QV_SERVER_BASE must not end with a slash")
endif()
if(NOT QV_SCRAMBLE_KEY MATCHES "^(0[xX][0-9a-fA-F][0-9a-fA-F]?|[0-9]+)$")
  message(FATAL_ERROR "QV_SCRAMBLE_KEY must be one byte, as 0x00 to 0xFF or 0 to 255")
endif()
if(QV_SCRAMBLE_KEY MATCHES "^[0-9]+$" AND QV_SCRAMBLE_KEY GREATER 255)
  message(FATAL_ERROR "QV_SCRAMBLE_KEY must be one byte, as 0x00 to 0xFF or 0 to 255")
endif()

# The text settings as C string contents: a quote or a backslash in a key (both
# printable) must not end the literal early or start an escape.
foreach(setting QV_SERVER_BASE QV_REGISTRATION_KEY QV_GAME_LAUNCH_KEY QV_TOKEN_SALT QV_MARKER_SALT
                QV_DHT_BOOTSTRAP_NODES QV_CRASH_CONTACT_EMAIL QV_HOME_LINK)
  string(REPLACE "\\" "\\\\" escaped "${${setting}}")
  string(REPLACE "\"" "\\\"" escaped "${escaped}")
  set(${setting}_C "${escaped}")
endforeach()

set(QV_GENERATED_DIR "${CMAKE_BINARY_DIR}/generated")
configure_file("${CMAKE_CURRENT_SOURCE_DIR}/core/BuildSettings.h.in"
               "${QV_GENERATED_DIR}/BuildSettings.h" @ONLY)
