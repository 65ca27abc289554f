// Appending to the reader's time profile.
#include "TimeProfile.h"

#include <cstdio>

#include "glyptor/GlyptorSettings.h"
#include "platform/folders.h"

// Appends load and total times of images to a text file, keeping running sums in one instance
// shared by the process. The mutex covers both the counters and the file writing, so rows from
// several threads do not mix.
TimeProfile& TimeProfile::Instance() {
    static TimeProfile profile;
    return profile;
}

void TimeProfile::Append(double loadMs, double totalMs) {
    const std::string folder = glyptor_settings::Text(glyptor_settings::kDebugFolder, "");
    // Without an absolute folder nothing is written or counted.
    if (folder.empty() || folder[0] != '/') return;
    std::lock_guard<std::mutex> lock(mutex_);
    std::FILE* file = std::fopen(platform::JoinPath(folder, "MICR_TimeProfile.txt").c_str(), "a");
    if (!file) return;
    const long load = static_cast<long>(loadMs), total = static_cast<long>(totalMs);
    // rows_ starts at 0 in each process, so an existing file gets another header.
    if (rows_ == 0)
        std::fprintf(file, "Sr. No.\tLoad Image Time\t\tTotal Process Time\tPercentage Time Taken By Load Image\n\n\n");
    ++rows_;
    loadSum_ += load;
    totalSum_ += total;
    std::fprintf(file, "   %ld.\t   %ld\t\t%ld\t\t%f%%\n", rows_, load, total,
                 total > 0 ? static_cast<float>(load) / static_cast<float>(total) * 100 : 0.0f);
    // Averages cover all rows since the process started, not just the last hundred.
    if (rows_ % 100 == 0)
        std::fprintf(file,
                     "Average Load Image Time = %f\tAverage Total Process Time = %f\tAverage Percentage Time Taken By "
                     "Load Image = %f%%\n",
                     static_cast<double>(loadSum_) / rows_, static_cast<double>(totalSum_) / rows_,
                     totalSum_ > 0 ? static_cast<double>(loadSum_) / static_cast<double>(totalSum_) * 100 : 0.0);
    std::fclose(file);
}
