# Writes velmora-cli's manual page and its bash, zsh and fish completions
# from the tool's own option table, so that none of them is a copy to keep
# in step by hand. Run by the build:
#   cmake -DCLI=velmora-cli -DPAGE_IN=velmora-cli.1.in -DPAGE_OUT=velmora-cli.1 -DOUT_DIR=dir -P GenerateDocs.cmake
foreach(variable CLI PAGE_IN PAGE_OUT OUT_DIR)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "GenerateDocs.cmake: ${variable} is not set")
  endif()
endforeach()

function(run_cli output)
  execute_process(COMMAND ${CLI} ${ARGN} OUTPUT_VARIABLE text RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "GenerateDocs.cmake: ${CLI} ${ARGN} failed (${status})")
  endif()
  set(${output} "${text}" PARENT_SCOPE)
endfunction()

# The page's marker line gives way to the table's entries; the text is cut
# and joined rather than replaced by a regular expression, whose replacement
# would read the entries' backslashes as its own.
run_cli(options --print-man-options)
file(READ ${PAGE_IN} page)
set(marker "velmora-cli-options-from-the-table")
string(FIND "${page}" "${marker}" at)
if(at LESS 0)
  message(FATAL_ERROR "GenerateDocs.cmake: ${PAGE_IN} has no line with ${marker}")
endif()
string(SUBSTRING "${page}" 0 ${at} before)
string(FIND "${before}" "\n" line_start REVERSE)
math(EXPR line_start "${line_start} + 1")
string(SUBSTRING "${page}" 0 ${line_start} before)
string(SUBSTRING "${page}" ${at} -1 after)
string(FIND "${after}" "\n" line_end)
math(EXPR line_end "${line_end} + 1")
string(SUBSTRING "${after}" ${line_end} -1 after)
file(WRITE ${PAGE_OUT}.tmp "${before}${options}${after}")
file(RENAME ${PAGE_OUT}.tmp ${PAGE_OUT})

file(MAKE_DIRECTORY ${OUT_DIR})
foreach(shell bash zsh fish)
  run_cli(script --print-completion ${shell})
  file(WRITE ${OUT_DIR}/velmora-cli.${shell} "${script}")
endforeach()
