#include "records/RecordFile.h"

#include "records/RecordPlatform.h"

RecordWriteResult AppendRecord(const std::string& path, const Record& record)
{
    return AppendLineToFile(path, RecordJsonLine(record) + "\n");
}
