# Builds the interface and writes the source that embeds it.
#   cmake -DUI_DIR=… -DOUT_DIR=… -DEMBED=… -DOUTPUT=… -P build_ui.cmake
# Dependencies are installed only when node_modules is missing or older than package-lock.json.
set(stamp ${UI_DIR}/node_modules/.package-lock.json)
if(NOT EXISTS ${stamp} OR ${UI_DIR}/package-lock.json IS_NEWER_THAN ${stamp})
  execute_process(COMMAND npm ci --no-audit --no-fund WORKING_DIRECTORY ${UI_DIR}
                  COMMAND_ERROR_IS_FATAL ANY)
endif()
execute_process(COMMAND npm run build -- --outDir ${OUT_DIR} --emptyOutDir
                WORKING_DIRECTORY ${UI_DIR} COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${EMBED} ${OUT_DIR} ${OUTPUT} COMMAND_ERROR_IS_FATAL ANY)
