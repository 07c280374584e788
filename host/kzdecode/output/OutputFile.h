#pragma once

#include <sys/types.h>

#include <string>
#include <utility>

namespace kzdecode {

// Where the decoded file is written. A regular file is written under a
// short temporary name beside its target (beside the file a symbolic link
// points at) and renamed into place only when it is kept, so that a decode
// that fails leaves an existing file as it was. A target that is not a
// regular file (/dev/null, a terminal, a FIFO) is written in place, and so
// is "-", standard output. Independent of the file's format: the writer
// only gets the descriptor openForWriting() gives.
class OutputFile {
public:
    OutputFile() = default;
    // Removes a temporary file that was not kept.
    ~OutputFile();

    // False with a one-line reason when nothing can be created there.
    bool prepare(const std::string& target, std::string* error);
    // A descriptor the writer owns; -1 with a one-line reason.
    int openForWriting(std::string* error);
    // What messages call the output.
    std::string displayName() const;
    // True when keeping the output replaces an existing regular file.
    bool replacesAFile() const { return mReplaces; }

    // Puts the written file in the target's place.
    bool keep(std::string* error);
    // Removes what was written; the target stays as it was.
    void discard();
    // Keeps what was written under a new name beside the target, which
    // stays as it was: NAME.partial.EXT, or a name of kzdecode's own when
    // that one is taken or too long. False, with nothing kept and a reason,
    // when no new name can be made; false with no reason when nothing was
    // written under a temporary name.
    bool keepApart(std::string* kept, std::string* error);

private:
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    std::string mTarget;     // as the command line names it
    std::string mPlace;      // the file that is replaced: the target, links resolved
    std::string mWritePath;  // the temporary file, or the target written in place
    bool mTemporary = false;
    bool mReplaces = false;
    int mForcedExitNote = -1;  // the temporary file's removal on a forced exit
};

// True when `output` exists and is the file `input` names, whichever path
// (symbolic or hard link) leads there: same device and inode. "-" is
// standard input as the input, standard output as the output.
bool isSameFile(const std::string& input, const std::string& output);
// The file a path names, links followed: its device and inode. False when
// there is none yet, or when it is a character device (/dev/null), which
// takes any number of readers and writers.
using FileIdentity = std::pair<dev_t, ino_t>;
bool identityOf(const std::string& path, FileIdentity* identity);

// Settles what OUT names while the process's descriptors are still the
// ones it inherited: kzdecode later opens its own and moves standard output
// aside for the codec layers' trace. A path to the file standard output
// holds (/dev/stdout, /dev/fd/1, a link to either, the file itself) becomes
// "-", written as standard output is. False, with the system's reason, for
// a path to one of this process's descriptors that is not open.
bool settleOutputPath(std::string* output, std::string* error);

// True when two outputs would land in one file: one existing file (other
// than a device), or the same path of a file yet to be made.
bool isSameTarget(const std::string& first, const std::string& second);

}  // namespace kzdecode
