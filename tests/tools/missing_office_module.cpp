// A Calc export module as it lies on a machine without the office: it needs a library that is
// not there (kvaltor_absent_office, built elsewhere and never found beside it).
int absentOfficeFunction();

extern "C" __attribute__((visibility("default"))) int kvaltorCallsTheAbsentOffice()
{
    return absentOfficeFunction();
}
