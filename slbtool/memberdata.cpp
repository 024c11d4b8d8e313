// Reading a member in bounded pieces and telling what it holds. Nothing here reports to the
// user: the commands do (so the fuzz target of block data links this alone).
#include <algorithm>
#include <cstdio>

#include "libfile.h"
#include "libformat.h"

// Tells what a member holds from its bytes alone, reading it in pieces that go to a sink.
// ExamineMember reads the head, chooses the kind from it, then reads a slide again from its start
// or a block from behind its prefix. A false from ReadMemberPieces means a failed read when the
// problem has text and a stopped sink when it is empty; the callers depend on that difference to
// tell an unreadable file from a damaged member. The slide id is tested before the block tag.
MemberKind KindOfMember(const unsigned char* data, size_t size) {
  if (HasSlideId(data, size)) return MemberKind::kSlide;
  if (HasBlockTag(data, size)) return MemberKind::kBlock;
  return MemberKind::kUnknown;
}

bool ReadMemberPieces(int fd, const LibraryMember& member, int64_t from, const ByteSink& sink,
                      std::string* problem) {
  // No larger than the member needs, and at least one byte for an empty one. A member of 150000
  // bytes goes out as 65536, 65536 and 18928.
  std::vector<unsigned char> piece((size_t)std::min<int64_t>(kMemberPieceSize,
                                                              std::max<int64_t>(member.length, 1)));
  for (int64_t at = from; at < member.length;) {
    const size_t want = (size_t)std::min<int64_t>((int64_t)piece.size(), member.length - at);
    const ssize_t got = PreadFully(fd, piece.data(), want, (off_t)member.offset + at);
    if (got != (ssize_t)want) {
      *problem = "member " + member.name + " cannot be read whole" +
                 (got < 0 ? ": " + ErrnoText() : std::string(" (the file is shorter)"));
      return false;
    }
    if (!sink(piece.data(), want)) {
      problem->clear();
      return false;
    }
    at += (int64_t)want;
  }
  return true;
}

bool ReadMemberHead(int fd, const LibraryMember& member, std::vector<unsigned char>* head,
                    std::string* problem) {
  head->clear();
  // A copy with its length cut makes the reader stop after the head, while the name and offset
  // stay right for its messages.
  LibraryMember first = member;
  first.length = std::min<int32_t>(member.length, kMemberHeadSize);
  return ReadMemberPieces(fd, first, 0,
                          [&](const unsigned char* data, size_t size) {
                            head->insert(head->end(), data, data + size);
                            return true;
                          },
                          problem);
}

bool ParseMemberSlide(int fd, const LibraryMember& member, SlideParser* parser,
                      std::string* problem) {
  // When the read succeeds but Finish refuses the slide, nothing else touches the problem, and old
  // text left in it would pass for a read failure.
  problem->clear();
  return ReadMemberPieces(fd, member, 0,
                          [&](const unsigned char* data, size_t size) {
                            return parser->Feed(data, size);
                          },
                          problem) &&
         parser->Finish();
}

MemberReport ExamineMember(int fd, const LibraryMember& m) {
  MemberReport r;
  std::vector<unsigned char> head;
  std::string read_problem;
  auto unreadable = [&]() {
    r.sound = r.readable = false;
    r.problem = read_problem;
    return r;
  };
  if (!ReadMemberHead(fd, m, &head, &read_problem)) return unreadable();
  r.kind = KindOfMember(head.data(), head.size());
  if (r.kind == MemberKind::kSlide) {
    SlideParser parser;
    r.sound = ParseMemberSlide(fd, m, &parser, &read_problem);
    // Comes before the parser's verdict is used, since a failed read returns false as well.
    if (!read_problem.empty()) return unreadable();
    if (!r.sound) r.problem = parser.problem();
    // Kept for a damaged slide too, so that Describe can still give its level and size.
    if (parser.header_read()) r.header = parser.header();
  } else if (r.kind == MemberKind::kBlock) {
    r.compressed = (uint64_t)m.length - kBlockPrefixSize;
    // The size is the whole member's but the data only its head, so the check must not look beyond
    // the head.
    if (!CheckBlockPrefix(head.data(), (size_t)m.length, &r.problem)) {
      r.sound = false;
      return r;
    }
    GzipInflater inflater;
    // When the inflater stops the reading, read_problem is empty and control goes on to Finish,
    // whose result and problem then describe the damage.
    if (!ReadMemberPieces(fd, m, kBlockPrefixSize,
                          [&](const unsigned char* data, size_t size) {
                            return inflater.Feed(data, size);
                          },
                          &read_problem) &&
        !read_problem.empty())
      return unreadable();
    r.sound = inflater.Finish();
    r.uncompressed = inflater.total();
    if (!r.sound) r.problem = inflater.problem();
  } else {
    r.sound = false;
    char tag[64] = "";
    // A shorter head has no bytes 4 to 7. The text takes 61 characters of the 64, so longer
    // wording needs a larger buffer.
    if (head.size() >= (size_t)kBlockPrefixSize)
      snprintf(tag, sizeof tag, "; bytes 4 to 7 are %02X %02X %02X %02X, not the block tag "
               "F8 F8 F9 F9", head[4], head[5], head[6], head[7]);
    r.problem = head.empty() ? std::string("the member is empty")
                             : std::string("neither a slide (no slide id) nor a block") + tag;
  }
  return r;
}

std::string Describe(const MemberReport& r) {
  std::string text;
  if (r.kind == MemberKind::kSlide) {
    text = "slide";
    if (r.header.level != 0)
      text += ", level " + std::to_string(r.header.level) + ", " +
              std::to_string(r.header.high_x + 1) + "x" + std::to_string(r.header.high_y + 1) +
              (r.header.big_endian ? ", most significant byte first" : "");
  } else if (r.kind == MemberKind::kBlock) {
    text = "block, " + std::to_string(r.compressed) + " bytes compressed";
    // The total of a broken stream covers only what was inflated before the damage, so it is left
    // out.
    if (r.sound) text += ", " + std::to_string(r.uncompressed) + " uncompressed";
  } else {
    text = "unknown";
  }
  if (!r.sound) text += " (damaged: " + r.problem + ")";
  return text;
}
