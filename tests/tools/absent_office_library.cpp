// Stands for the office's libraries, linked into the module that then cannot find them.
int absentOfficeFunction()
{
    return 0;
}
