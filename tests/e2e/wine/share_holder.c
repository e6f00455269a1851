/* Helper for wine_dialogs.sh, run under Wine: holds the file argv[1] open
   for reading while letting others write it but not read it, so that opening it
   for reading and writing fails with a sharing violation while opening it for
   writing alone succeeds. Prints "held" once the file is open and lets it go
   when the file argv[2] exists (or after two minutes). */
#include <stdio.h>
#include <windows.h>

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  HANDLE file = CreateFileA(argv[1], GENERIC_READ, FILE_SHARE_WRITE, NULL, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, NULL);
  if (file == INVALID_HANDLE_VALUE) return 1;
  printf("held\n");
  fflush(stdout);
  for (int i = 0; i < 1200 && GetFileAttributesA(argv[2]) == INVALID_FILE_ATTRIBUTES; ++i) {
    Sleep(100);
  }
  CloseHandle(file);
  return 0;
}
