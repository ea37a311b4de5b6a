# Renders one scdoc page to roff: cmake -DSCDOC=... -DSOURCE=page.scd -DOUTPUT=page -P this.
# File and element names are long words: no hyphenation and a ragged right margin keep them
# whole and searchable in the rendered page.
execute_process(COMMAND ${SCDOC} INPUT_FILE ${SOURCE} OUTPUT_VARIABLE roff
                ERROR_VARIABLE problem RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "scdoc ${SOURCE}: ${problem}")
endif()
string(REGEX REPLACE "(\n\\.TH [^\n]*\n)" "\\1.nh\n.ad l\n" roff "${roff}")
file(WRITE ${OUTPUT}.tmp "${roff}")
file(RENAME ${OUTPUT}.tmp ${OUTPUT})
