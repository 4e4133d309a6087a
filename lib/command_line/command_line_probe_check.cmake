# Runs command_line_crack_probe for one case and compares its whole output and exit code.
#   cmake -DPROBE=<probe program> -DCASE=<environment|crack|hacker_in_environment> -P command_line_probe_check.cmake
# The environment variable is spelled in another case than the program's name: the name is
# matched without regard to case.

set(reaction "----=[ VELDWORK ruleZ u dudeZ! But not bad 4 ya' :-) ]=-----------------------
Entering the secret area ...
Command line module, revision 1.0
")

if(CASE STREQUAL "environment")
  set(command ${CMAKE_COMMAND} -E env "Command_Line_Crack_Probe=  /Extra  word  " ${PROBE} /dir "  x  " -hacker-)
  set(expected_output "Params: -Extra -dir -hacker-
ParamCounter: 3
ParamStrCounter: 0
File: [  x  ]
")
  set(expected_code 0)
  set(least_seconds 0)
elseif(CASE STREQUAL "crack")
  set(command ${PROBE} Readme.txt /Crack)
  set(expected_output "${reaction}")
  set(expected_code 1)
  # Two sounds of 3000 ms and a wait of 5555 ms.
  set(least_seconds 11)
elseif(CASE STREQUAL "hacker_in_environment")
  set(command ${CMAKE_COMMAND} -E env "COMMAND_LINE_crack_PROBE=/Hackers" ${PROBE})
  set(expected_output "${reaction}")
  set(expected_code 1)
  set(least_seconds 11)
else()
  message(FATAL_ERROR "unknown case '${CASE}'")
endif()

string(TIMESTAMP started "%s" UTC)
execute_process(COMMAND ${command} OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE code)
string(TIMESTAMP ended "%s" UTC)
math(EXPR seconds "${ended} - ${started}")

if(NOT output STREQUAL expected_output)
  message(SEND_ERROR "output differs\n--- expected\n${expected_output}--- got\n${output}---")
endif()
if(NOT code STREQUAL "${expected_code}")
  message(SEND_ERROR "exit code ${code}, expected ${expected_code} (standard error: ${errors})")
endif()
if(seconds LESS least_seconds)
  message(SEND_ERROR "ended after ${seconds} s, before the ${least_seconds} s of sounds and waiting")
endif()
