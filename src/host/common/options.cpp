/*
 * Sorts the words in one pass from left to right into the window's options and the program's
 * arguments, then checks that the options go together. The options are reset first; after a false
 * return they hold what was read so far.
 */
#include "host/common/options.h"

namespace host {

bool ParsePlayerOptions(const std::vector<std::string>& words, bool offersManual,
                        PlayerOptions& options, std::string& error) {
  options = PlayerOptions{};
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& a = words[i];
    // The next word is taken as the file name even if it begins with "--". With no word after it,
    // the option ends as unknown below.
    if ((a == "--record" || a == "--play") && i + 1 < words.size()) {
      (a == "--record" ? options.recordPath : options.playPath) = words[++i];
    } else if (offersManual && a == "--manual") {
      options.manual = true;
      // Later words are not read, and the check of the mix is skipped.
      return true;
    } else if (a == "--resume") {
      options.resume = true;
    } else if (a.rfind("--resume=", 0) == 0 && a.size() > 9) {
      // The prefix is 9 characters long, so "--resume=" with no name after it is refused as
      // unknown.
      options.resume = true;
      options.resumePath = a.substr(9);
    } else if (a == "--no-resume") {
      options.noResume = true;
    } else if (a.rfind("--", 0) == 0) {
      error = "Kryptwalk: unknown option " + a +
              (offersManual ? " (the window's own are --record FILE, --play FILE, --resume, "
                              "--resume=FILE, --no-resume and --manual)"
                            : " (the window's own are --record FILE, --play FILE, --resume, "
                              "--resume=FILE and --no-resume)");
      return false;
    } else {
      options.programArgs.push_back(a);
    }
  }
  if ((options.resume || options.noResume) &&
      (!options.recordPath.empty() || !options.playPath.empty() ||
       (options.resume && options.noResume))) {
    error = "Kryptwalk: --resume and --no-resume go with neither each other, --record nor --play";
    return false;
  }
  return true;
}

}  // namespace host
