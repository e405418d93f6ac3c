// A complete definitions document of the shape the update service sends, for the tests
// of the definition model and of the reader.
#pragma once

#include <string>

namespace tresk::test {

// Builds one FileItem element with CRLF line ends. The name goes into FILENAME unescaped, and
// extra is inserted as-is just before the closing tag, so callers can add child elements such as
// string lists.
inline std::string ExampleFileItem(const std::string& name, const std::string& extra = "") {
    return "<FileItem TYPE=\"TFileItem\">\r\n<VERSIEINDEX>412</VERSIEINDEX>\r\n"
           "<ISEXTERN>False</ISEXTERN>\r\n<FILENAME>" +
           name +
           "</FILENAME>\r\n"
           "<SOURCEURL>/bestanden/412/</SOURCEURL>\r\n<DESTINATIONDIR>C:\\Voorbeeld\\</"
           "DESTINATIONDIR>\r\n"
           "<FILESIZE>1048576</FILESIZE>\r\n<FLAGS>[ffOverwrite,ffRegisterAX]</FLAGS>\r\n"
           "<CRC>0</CRC>\r\n" +
           extra + "</FileItem>\r\n";
}

// By default the document holds one file item for Voorbeeld.exe with a two-line PREFIXEN list.
// Callers pass their own concatenated FileItem strings to replace it.
inline std::string ExampleDocument(const std::string& files = ExampleFileItem(
                                       "Voorbeeld.exe",
                                       "<PREFIXEN TYPE=\"TStringList\">\r\n"
                                       "<LINE INDEX=\"0\">ABC</LINE><LINE INDEX=\"1\">DEF</LINE>"
                                       "</PREFIXEN>\r\n")) {
    // The files go inside BESTANDEN of the only package of the only application, next to one
    // variable. Nothing is escaped, so markup in the files text changes the tree.
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
           "<DEFINITIONS TYPE=\"TUpdateDefinities\">\r\n<NAME>DEFINITIONS</NAME>\r\n"
           "<ENABLED>True</ENABLED>\r\n<APPLICATIES TYPE=\"TApplicationCollection\">\r\n"
           "<ApplicationItem TYPE=\"TApplicationItem\">\r\n<APPID>17</APPID>\r\n"
           "<VERSIONINDEX>412</VERSIONINDEX>\r\n<OMSCHRIJVING>Voorbeeld</OMSCHRIJVING>\r\n"
           "<ACTIVATIEDATUM>20120305080000</ACTIVATIEDATUM>\r\n"
           "<PACKAGES TYPE=\"TPackageCollection\">\r\n<PackageItem TYPE=\"TPackageItem\">\r\n"
           "<OMSCHRIJVING>Programmabestanden</OMSCHRIJVING>\r\n"
           "<BESTANDEN TYPE=\"TFileCollection\">\r\n" +
           files +
           "</BESTANDEN>\r\n</PackageItem>\r\n"
           "</PACKAGES>\r\n</ApplicationItem>\r\n</APPLICATIES>\r\n"
           "<VARIABLES TYPE=\"TVariableCollection\">\r\n<VariableItem TYPE=\"TVariableItem\">\r\n"
           "<VARNAME>VOORBEELD</VARNAME>\r\n<VARVALUE>C:\\Voorbeeld</VARVALUE>\r\n</"
           "VariableItem>\r\n"
           "</VARIABLES>\r\n</DEFINITIONS>\r\n";
}

}  // namespace tresk::test
