#include "core/reporter.h"

namespace wm {

namespace {

const char* kind_name(FileKind kind) {
  switch (kind) {
    case FileKind::kRegular: return "a regular file";
    case FileKind::kDirectory: return "a directory";
    case FileKind::kFifo: return "a FIFO";
    case FileKind::kCharDevice: return "a character device";
    case FileKind::kBlockDevice: return "a block device";
    case FileKind::kSocket: return "a socket";
    case FileKind::kOther: break;
  }
  return "a special file";
}

const char* op_name(FileOp op) {
  switch (op) {
    case FileOp::kOpen: return "open";
    case FileOp::kStat: return "stat";
    case FileOp::kRead: return "read";
    case FileOp::kWrite: return "write";
    case FileOp::kSeek: return "seek in";
    case FileOp::kTruncate: return "truncate";
    case FileOp::kClose: return "close";
    case FileOp::kRename: return "create";
  }
  return "use";
}

// A file's size: "1 byte" or "N bytes".
struct Size {
  std::uint64_t n;
};
Output& operator<<(Output& out, Size s) {
  return s.n == 1 ? out << "1 byte" : out << s.n << " bytes";
}

// "byte is" or "N bytes are", to go on with a participle.
struct Bytes {
  std::uint64_t n;
};
Bytes bytes(std::uint64_t n) { return {n}; }
Output& operator<<(Output& out, Bytes b) {
  if (b.n == 1) return out << "byte is";
  return out << b.n << " bytes are";
}

}  // namespace

void Reporter::report(const Failure& f) {
  Output& err = err_;
  switch (f.kind) {
    case Failure::Kind::kAmbiguous:
      err << f.file << ": more than one file answers to this name (";
      for (std::size_t i = 0; i < f.names.size(); ++i) err << (i == 0 ? "" : ", ") << f.names[i];
      if (f.count > 0) err << ", and " << f.count << " more";
      err << "); none is used\n";
      return;
    case Failure::Kind::kNoMemory:
      err << f.file << ": " << platform_.describe(f.error) << '\n';
      return;
    case Failure::Kind::kUsage: err << f.file; return;
    default: break;
  }
  err << program_ << ": ";
  switch (f.kind) {
    case Failure::Kind::kOperation:
      err << "can't " << op_name(f.op) << ' ' << f.file << ": " << platform_.describe(f.error);
      break;
    case Failure::Kind::kNotRegular:
      err << f.file << " is " << kind_name(f.found) << ", not a regular file; not used";
      break;
    case Failure::Kind::kSameFile:
      err << f.file << " and " << f.other << " are the same file; " << f.outcome;
      break;
    case Failure::Kind::kTooMany:
      err << f.file << " holds " << f.count << ' ' << f.unit << ", more than the " << f.limit
          << " that can be numbered; " << f.outcome;
      break;
    case Failure::Kind::kEndedEarly:
      err << f.file << " ended before " << f.unit << ' ' << f.count << "; " << f.outcome;
      break;
    case Failure::Kind::kUntrustedLink:
      switch (f.link.why) {
        case UntrustedLink::Why::kLinkOwner:
          err << f.file << " leads through a symbolic link owned by user " << f.owner
              << ", not by you or root";
          break;
        case UntrustedLink::Why::kLinkInDirectory:
          err << f.file << " leads through a symbolic link in a directory ";
          break;
        case UntrustedLink::Why::kHardLinks:
          err << f.file << " has more than one hard link, in a directory ";
          break;
      }
      if (f.link.why != UntrustedLink::Why::kLinkOwner) {
        err << "owned by user " << f.owner;
        if (f.link.others_write) err << " that others may write";
      }
      err << "; not used";
      break;
    case Failure::Kind::kChanged: err << f.file << " changed while it was opened; not used"; break;
    case Failure::Kind::kPartRecord:
      err << f.file << " is " << Size{f.count} << ", not a whole number of " << f.limit
          << "-byte records; ";
      switch (f.piece) {
        case Failure::Piece::kUnused:
          err << "the last " << bytes(f.count % f.limit) << " not used";
          break;
        case Failure::Piece::kPadded:
          err << "the last record's missing " << bytes(f.limit - f.count % f.limit)
              << " taken as zero";
          break;
        case Failure::Piece::kRefused: err << "nothing is converted"; break;
      }
      break;
    case Failure::Kind::kPastTable:
      err << f.file << " holds " << f.count << " records; those after the " << f.limit
          << "th are not used";
      break;
    case Failure::Kind::kWrongSize:
      err << f.file << " is " << Size{f.count} << ", not " << f.limit << "; ";
      if (f.count < f.limit) {
        err << "the missing " << bytes(f.limit - f.count) << " taken as zero";
      } else {
        err << "the last " << bytes(f.count - f.limit) << " not used";
      }
      break;
    case Failure::Kind::kShortHead:
      err << f.file << " is " << Size{f.count} << ", shorter than its " << f.limit
          << "-byte head; the missing " << bytes(f.limit - f.count) << " taken as zero";
      break;
    case Failure::Kind::kNoLocale:
      err << f.file
          << ": the locale that LC_ALL, LC_CTYPE or LANG names is not installed;"
             " text passes unchanged";
      break;
    case Failure::Kind::kNoCodePage:
      err << f.file << ": " << f.other
          << " is not a one-byte code page this system knows (such as CP437, CP850, CP866);"
             " text passes unchanged";
      break;
    case Failure::Kind::kArgumentLacks:
      err << "argument " << f.count << " (\"" << f.file << "\") holds a character " << f.other
          << " lacks; it is used as typed";
      break;
    case Failure::Kind::kArgumentInvalid:
      err << "argument " << f.count << " (\"" << f.file << "\") is not valid " << f.other
          << " text; it is used as typed";
      break;
    case Failure::Kind::kAmbiguous:
    case Failure::Kind::kNoMemory:
    case Failure::Kind::kUsage: break;
  }
  err << '\n';
}

bool whole_records(Reporter& reporter, std::string_view name, std::uint64_t size,
                   std::uint64_t record, Failure::Piece piece) {
  if (size % record == 0) return true;
  reporter.report(Failure::part_record(name, size, record, piece));
  return false;
}

}  // namespace wm
