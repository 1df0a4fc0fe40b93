// Control ids of the uninstaller's pages, shared by its resource script, the
// program and its tests. Buttons 1 and 2 are the system's IDOK and IDCANCEL.
#ifndef ZARIR_UNINSTALL_IDS_H
#define ZARIR_UNINSTALL_IDS_H

// The three static texts of each page, top to bottom.
#define ID_PROMPT1_TEXT1 1011
#define ID_PROMPT1_TEXT2 1012
#define ID_PROMPT1_TEXT3 1013
#define ID_PROMPT2_TEXT1 1014
#define ID_PROMPT2_TEXT2 1015
#define ID_PROMPT2_TEXT3 1016
#define ID_PROMPT2_BACK 1017
#define ID_PROMPT3_TEXT1 1018
#define ID_PROMPT3_TEXT2 1019
#define ID_PROMPT3_TEXT3 1020

#endif
