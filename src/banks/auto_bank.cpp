/*
 * Rebuilds the sound table as bank 0 from one directory search, emptying all slots first because
 * only matched ones are written.
 */
#include "banks/auto_bank.h"

#include "banks/sound_table.h"
#include "base/program_state.h"
#include "host/dos_names.h"
#include "host/file_system.h"

#include <cstdint>
#include <string>
#include <vector>

namespace banks {

void FINDFILES(base::System &sys) {
    base::ProgramState &st = sys.state;
    empty_sound_table(st);
    std::vector<std::string> patterns{st.SOUNDDIRECTORY + SoundFilePattern};
    for (const std::string_view pattern : StreamedFilePatterns)
        patterns.push_back(st.SOUNDDIRECTORY + pattern);
    std::size_t n = 0;
    sys.files.for_each_match_of_any(patterns, [&](const host::DirectoryEntry &DIRINFO) {
        // The name a bank shows: a streamed file's alias never ends in .VOC.
        const bool voice_file = host::matches_pattern(SoundFilePattern, DIRINFO.name);
        // A VOC file as large as MAXSOUNDSIZE is refused too, and a refused file uses up no slot.
        if (!voice_file || static_cast<std::int64_t>(DIRINFO.size_bytes) < st.MAXSOUNDSIZE) {
            ++n;
            st.FILENAME[n] = DIRINFO.name;
            st.SOUNDNAME[n] = st.SOUNDDIRECTORY + DIRINFO.name;
        }
        // False once slot 46 is filled; a further match would index past the table, where at()
        // throws.
        return n < base::SlotCount;
    });
    st.SOUNDBANK = 0;
    st.SOUNDBANKNAME = AutoBankName;
}

} // namespace banks
