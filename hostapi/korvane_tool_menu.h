/* Installing and showing a plug-in's built-in tool menu. */
#ifndef KORVANE_TOOL_MENU_H
#define KORVANE_TOOL_MENU_H

#ifdef __cplusplus
extern "C" {
#endif

/* Shows the tool menu file_name. When no file of that name is in the working directory or
 * the host's directory, text (the built-in menu) is first written under the bare file name;
 * a file that exists, edited or not, is never overwritten. Runs anew on every call and checks
 * nothing else: failures to write or load are the host's to report. */
void korvane_install_and_load_tool(const char *file_name, const char *text);

#ifdef __cplusplus
}
#endif

#endif /* KORVANE_TOOL_MENU_H */
