#include "records/RecordFile.h"

#include "common/Texts.h"

#include "records/RecordPlatform.h"

RecordWriteResult AppendRecord(const std::string& path, const Record& record)
{
    // The default place, when the system names none (DefaultRecordPath gave nothing).
    if (path.empty())
        return {false, Translated(TextLanguage::User,
                                  N_("no folder for records: neither XDG_STATE_HOME nor HOME "
                                     "names one"))};
    return AppendLineToFile(path, RecordJsonLine(record) + "\n");
}
