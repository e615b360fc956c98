/*
 * Rebuilds the sound table from a directory search, emptying it first so that slots beyond the
 * last match stay blank.
 */
#include "banks/auto_bank.h"

#include "banks/sound_table.h"
#include "base/program_state.h"
#include "host/file_system.h"

#include <cstdint>

namespace banks {

void FINDFILES(base::System &sys) {
    base::ProgramState &st = sys.state;
    empty_sound_table(st);
    std::size_t n = 0;
    sys.files.for_each_match(
        st.SOUNDDIRECTORY + SoundFilePattern, [&](const host::DirectoryEntry &DIRINFO) {
            // A file of exactly MAXSOUNDSIZE bytes is left out too.
            if (static_cast<std::int64_t>(DIRINFO.size_bytes) < st.MAXSOUNDSIZE) {
                ++n;
                st.FILENAME[n] = DIRINFO.name;
                st.SOUNDNAME[n] = st.SOUNDDIRECTORY + DIRINFO.name;
            }
            // False once slot 46 is filled, so n never indexes past the table.
            return n < base::SlotCount;
        });
    st.SOUNDBANK = 0;
    st.SOUNDBANKNAME = AutoBankName;
}

} // namespace banks
