# Time per probe against gallery size, one line per mode, from orvanta-bench's CSV:
#   gnuplot -e "csv='recognition-speed.csv'; png='docs/recognition-speed.png'" bench/recognition-speed.gp
if (!exists("csv")) csv = 'recognition-speed.csv'
if (!exists("png")) png = 'docs/recognition-speed.png'
set terminal pngcairo size 900,560 font "DejaVu Sans,11"
set output png
set datafile separator ","
set logscale xy
set grid
set key top left
set xrange [5:200000]
set xtics ("10" 10, "100" 100, "1,000" 1000, "10,000" 10000, "100,000" 100000)
set xlabel "persons in the gallery"
set ylabel "ms per probe"
set title "Recognition: one probe against the gallery"
plot csv using 1:2 skip 1 with linespoints title "rebuild, one thread", \
     csv using 1:4 skip 1 with linespoints title "cold (no cache)", \
     csv using 1:5 skip 1 with linespoints title "cache file, fresh process", \
     csv using 1:14 skip 1 with linespoints title "first after one enrolment", \
     csv using 1:6 skip 1 with linespoints title "warm", \
     csv using 1:7 skip 1 with linespoints title "six dot products alone"
