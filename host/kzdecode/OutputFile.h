#pragma once

#include <string>

namespace kzdecode {

// Where the decoded file is written. A regular file is written under a
// temporary name beside its target (beside the file a symbolic link points
// at) and renamed into place only when it is kept, so that a decode that
// fails before any audio leaves an existing file as it was. A target that
// is not a regular file (/dev/null, a terminal) is written in place, and
// so is "-", standard output. Independent of the file's format: the writer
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
// True when two outputs would land in one file: one existing file (other
// than a device), or the same path of a file yet to be made.
bool isSameTarget(const std::string& first, const std::string& second);

}  // namespace kzdecode
