/*
 * Looks up a picture's cost by its lower-cased path and reuses it while the file's stamp matches;
 * otherwise the file is measured anew and the answer stored with its stamp.
 */
#include "launcher/PictureChecks.h"

#include "core/BaseFile.h"
#include "core/TextUtils.h"
#include "platform/FileSystem.h"

bool PictureChecks::StampOf(const std::string& path, Stamp& stamp)
{
    platform::FileTimes times;
    File file;
    if (platform::Files().GetTimes(path, &times) != 0 || !file.Open(path, File::kRead)) return false;
    stamp.size = file.GetSize();
    stamp.lastWrite = times.lastWrite;
    return true;
}

PictureCost PictureChecks::Of(const std::string& path)
{
    const std::string key = ToLower(path);
    Stamp stamp;
    if (!StampOf(path, stamp)) {
        // With no stamp to compare, an old answer could not be matched to the file, so it is
        // dropped.
        answers_.erase(key);
        return PictureCost();
    }
    auto found = answers_.find(key);
    if (found != answers_.end() && found->second.stamp == stamp) return found->second.cost;
    Answer answer;
    // This stamp was taken before the check, so if the file's size or time changes meanwhile, the
    // next call sees a mismatch and checks again.
    answer.stamp = stamp;
    File file;
    if (file.Open(path, File::kRead)) answer.cost = PictureCost::Of(file, maxSide_);
    answers_[key] = answer;
    return answer.cost;
}

void PictureChecks::KeepAnswer(const std::string& path)
{
    auto found = answers_.find(ToLower(path));
    // StampOf writes straight into the stored answer and leaves its cost alone; if it fails, the
    // entry goes.
    if (found != answers_.end() && !StampOf(path, found->second.stamp)) answers_.erase(found);
}
