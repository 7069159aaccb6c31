# Makes the build's updater key pair once: `updater_publish genkey` refuses to replace a key file,
# and a build that finds one keeps it (installations made with it carry its public half).
# Variables: TOOL (the updater_publish program), KEY (the private key file).
if(NOT EXISTS "${KEY}")
  execute_process(COMMAND "${TOOL}" genkey "${KEY}" RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "updater_publish genkey ${KEY} failed")
  endif()
endif()
