/* Helper for wine_dialogs.sh, run under Wine: holds the file argv[2] open for
   reading until the file argv[3] exists (or for two minutes), and prints "held"
   once it is open. argv[1] says what others may do meanwhile:
     "write": write it but not read it, so that opening it for reading and
              writing fails with a sharing violation while opening it for
              writing alone succeeds;
     "none":  nothing, so that every open for writing fails. */
#include <stdio.h>
#include <string.h>
#include <windows.h>

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  const DWORD share = strcmp(argv[1], "write") == 0 ? FILE_SHARE_WRITE : 0;
  HANDLE file =
      CreateFileA(argv[2], GENERIC_READ, share, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
  if (file == INVALID_HANDLE_VALUE) return 1;
  printf("held\n");
  fflush(stdout);
  for (int i = 0; i < 1200 && GetFileAttributesA(argv[3]) == INVALID_FILE_ATTRIBUTES; ++i) {
    Sleep(100);
  }
  CloseHandle(file);
  return 0;
}
