// Writes two lines with output_buffer, reads them back with input_buffer into a PtrList of
// strings, upper-cases them and prints them with their control bytes escaped: each library is
// linked and called once, and textescape.h's std::string_view needs C++17.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include <korvane/input_buffer.h>
#include <korvane/output_buffer.h>
#include <korvane/ptrlist.h>
#include <korvane/strutil.h>
#include <korvane/textescape.h>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  int fd = open(argv[1], O_CREAT | O_RDWR | O_TRUNC, 0644);
  if (fd < 0) return 1;
  output_buffer out(64, fd);
  out.PutLine("first line");
  out.PutLine("second line");
  out.close();

  fd = open(argv[1], O_RDONLY);
  if (fd < 0) return 1;
  input_buffer in(16, fd);
  PtrList lines(2, 1, DeletePtrListItem<std::string>);
  char line[64];
  while (in.ReadLine(line, sizeof line - 1, "\x01") != nullptr) {
    TrimCRLF(line);
    lines.Append(new std::string(UpperCase(line)));
  }
  close(fd);
  for (int i = 0; i < lines.Count(); ++i) printf("%s\n", EscapeControlBytes(*static_cast<std::string*>(lines.Get(i))).c_str());
  return lines.Count() == 2 ? 0 : 1;
}
