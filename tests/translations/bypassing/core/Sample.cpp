// Messages for the check that finds those made past the catalogue; never compiled.
Status Missing(const std::string& path) {
    return {ErrorCode::NotFound, path, "there is no such file"};
}
Status Joined(int row) { return {ErrorCode::Malformed, FillIn(Translate("Sample", "row %1"), {})} + "row " + std::to_string(row) + " is short"; }
Status Through(const std::string& path) {
    return {ErrorCode::NotFound, path, Translate("Sample", "there is no such folder")};
}
